/*
 * Asks the client library itself, so no server connection is needed.
 */
#include "tasks/client_library.h"

#include <mysql.h>

namespace tasks {

QString client_library_version()
{
    return QString::fromUtf8(mysql_get_client_info());
}

} // namespace tasks
