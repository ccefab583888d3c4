#pragma once

// The query as it walked the records before it ran on columns: the record implementation that the
// column engine replaced, kept unchanged to check the engine against, result for result.

#include <mosa_package/profile.hpp>
#include <mosa_profile/query_model.hpp>

namespace mosa_profile::reference {

QueryReport query(const mosa_package::ProfileReport& report, const Query& query);

}  // namespace mosa_profile::reference
