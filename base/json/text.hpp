// JSON text: the parser (parse.hpp) and the writer (writer.hpp) together. A
// source that uses only one of them includes that one, so that a change to the
// other does not compile it again.
#pragma once

#include "base/json/parse.hpp"
#include "base/json/writer.hpp"
