// The text-frame enumerations that other records reuse (the first-baseline
// rule of footnote options, vertical justification of table cells) are
// declared with the text-frame options.
#pragma once

#include "doc/item/frame_options.hpp"
