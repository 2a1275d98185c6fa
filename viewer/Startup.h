// The viewer's start-up routine, in this order: the application object, its title, the one
// window, the message loop, exit status 0. Nothing of the command line is read: file names are not
// opened, and Qt's own options do not reach Qt.
#pragma once

#include <functional>

namespace tvl {

class TFormLog;

// Runs the viewer. beforeShow, when given, sees the window after its creation and before it is
// shown (tools that time the start-up hook in there).
int RunViewer(int& argc, char** argv, const std::function<void(TFormLog&)>& beforeShow = {});

}  // namespace tvl
