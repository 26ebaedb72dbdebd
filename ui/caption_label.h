// A one-line plain-text caption that takes the room its layout gives it and never asks for more: a name in it
// is cut in the middle when the whole text does not fit, and the whole text is always its tooltip.
#pragma once

#include <QLabel>

namespace ui {

class CaptionLabel final : public QLabel {
    Q_OBJECT

public:
    explicit CaptionLabel(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CaptionLabel)

    // Shows `text`; its `name_size` characters from `name_at` are a name that may be cut to fit.
    void set_caption(const QString& text, qsizetype name_at = 0, qsizetype name_size = 0);
    // The whole text, cut or not.
    const QString& caption() const { return caption_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    QString caption_;
    qsizetype name_at_ = 0;
    qsizetype name_size_ = 0;
};

} // namespace ui
