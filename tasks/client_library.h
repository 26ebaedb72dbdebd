// What the window may say of the MariaDB client library without calling it itself: only tasks/ talks to it.
#pragma once

#include <QString>

namespace tasks {

// The client library's version as mysql_get_client_info() reports it ("3.3.14").
QString client_library_version();

} // namespace tasks
