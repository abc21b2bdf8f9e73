#pragma once

namespace kit {
// Posts B_QUIT_REQUESTED to be_app, unless there is none or it is being destroyed.
void AskApplicationToQuit();
}  // namespace kit
