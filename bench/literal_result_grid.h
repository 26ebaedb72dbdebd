// The result grid as a plain QTableWidget, one insertRow and four items per answer row, three columns
// resized to their contents and a scroll to the bottom after every line: the yardstick the window's own
// grid is measured against.
#pragma once

#include <QTableWidget>

namespace bench {

class LiteralResultGrid final : public QTableWidget {
    Q_OBJECT

public:
    LiteralResultGrid();

    void add_result_row(const QString& tabela, const QString& operacao, const QString& tipo_msg,
        const QString& texto_msg);
};

} // namespace bench
