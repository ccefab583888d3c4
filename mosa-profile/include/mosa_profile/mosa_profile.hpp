#pragma once

// Every public header of the profile-analysis library.

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/calibration.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/exchange_roles.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/query_model.hpp>
#include <mosa_profile/query_selection.hpp>
#include <mosa_profile/query_set_comparison.hpp>
#include <mosa_profile/run_comparison.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/tile_activity.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_line_span.hpp>
#include <mosa_profile/time_origin.hpp>
#include <mosa_profile/wait_states.hpp>
