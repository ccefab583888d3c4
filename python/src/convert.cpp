/*
 * Out-of-line helpers shared by the conversions and bindings: raising OverflowError, naming a
 * value's Python type in messages, spelling enumeration member names as command-line text, and the
 * shortened repr of long lists.
 */
#include "convert.hpp"

#include <cctype>

#include "binder.hpp"

namespace mosa_python {

void raise_overflow(const std::string& message) {
  PyErr_SetString(PyExc_OverflowError, message.c_str());
  // error_already_set carries the Python error just set, so pybind11 re-raises it in Python as
  // OverflowError with this message.
  throw py::error_already_set();
}

std::string type_name(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

std::string command_line_text(std::string_view member_name) {
  std::string text;
  for (const char c : member_name) {
    const auto byte = static_cast<unsigned char>(c);
    // A hyphen goes before every upper-case letter but the first: "WorkCycles" gives
    // "work-cycles", and "ID" gives "i-d".
    if (std::isupper(byte) != 0 && !text.empty()) text += '-';
    text += static_cast<char>(std::tolower(byte));
  }
  return text;
}

std::string list_repr(py::handle list) {
  constexpr std::size_t shown = 6;
  const std::size_t length = py::len(list);
  std::string text = "[";
  std::size_t index = 0;
  for (const py::handle item : list) {
    // After 6 items the rest are summarised by the total: a list of 1000 shows 6 items then ", ...
    // (1000 items)".
    if (index == shown) {
      text += ", ... (" + std::to_string(length) + " items)";
      break;
    }
    text += (index++ == 0 ? "" : ", ") + py::repr(item).cast<std::string>();
  }
  return text + "]";
}

}  // namespace mosa_python
