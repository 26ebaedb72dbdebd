#include "run/product.h"

#include "tasks/database_loader.h"

#include <string_view>

// A DatabaseLoader built without a statement (as the tests build it) lists with a default of its own, since the
// tasks may not include this rule; it must be this rule to the letter.
static_assert(
    std::u16string_view(run::database_listing) == std::u16string_view(tasks::DatabaseLoader::unnamed_listing),
    "DatabaseLoader's default listing differs from the product's database listing");
