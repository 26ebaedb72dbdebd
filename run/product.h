// Which of the server's databases are the product's: the rule both faces list by, and hand to the listing.
#pragma once

namespace run {

// The product's databases, as the window and the command line list them.
inline constexpr char16_t database_listing[] = u"SHOW DATABASES LIKE 'belvorant%'";

} // namespace run
