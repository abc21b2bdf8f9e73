#pragma once
// The kit drops an exception that a handler or a Draw lets out, and goes on; it says so in one line on
// standard error: the program's name, the window's title, the message's code, the exception's text.
#include <exception>
#include <string>

#include "SupportDefs.h"

namespace kit {

void ReportDroppedInHandler(const std::string& title, uint32 what, std::exception_ptr error);
void ReportDroppedInDraw(const std::string& title, std::exception_ptr error);

}  // namespace kit
