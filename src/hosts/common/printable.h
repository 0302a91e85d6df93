// Names and text from outside go into one-line messages on a terminal; this
// makes them harmless there and keeps them readable.
#pragma once

#include <string>
#include <string_view>

namespace hosts {

// `text` with everything a terminal would act on written as an escape:
// \n \r \t \e for those controls, \xHH for the other C0 controls, DEL and
// bytes that are not UTF-8, \uHHHH for the C1 controls U+0080 to U+009F, and
// \\ for a backslash, so each escape reads back one way. Valid UTF-8 (ä, ß,
// …) stays as it is.
std::string Printable(std::string_view text);

// "cannot write PATH: REASON", the one message of every output that fails;
// with an errno value, its text is the reason.
std::string CannotWrite(std::string_view path, std::string_view reason);
std::string CannotWrite(std::string_view path, int error);

}  // namespace hosts
