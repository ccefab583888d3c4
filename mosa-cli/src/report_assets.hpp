#pragma once

// The files the HTML report inlines, compiled into the executable from report/ by
// cmake/embed_file.cmake: the charting library as its npm packages ship it, minified, and the
// page's own template and script.

#include <string_view>

namespace mosa_cli::report_assets {

std::string_view vega_js() noexcept;       // report/node_modules/vega/build/vega.min.js
std::string_view vega_lite_js() noexcept;  // report/node_modules/vega-lite/build/vega-lite.min.js
std::string_view
vega_embed_js() noexcept;               // report/node_modules/vega-embed/build/vega-embed.min.js
std::string_view page_html() noexcept;  // report/page/report.html, with its placeholders
std::string_view page_js() noexcept;    // report/page/report.js, which draws the charts

}  // namespace mosa_cli::report_assets
