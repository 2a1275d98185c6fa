// Identifiers of the Windows viewer's resources and commands.
#pragma once

#define IDR_MAINMENU 100
#define IDR_ACCELERATORS 101
#define IDM_FILE_OPEN 200
#define IDM_FILE_EXIT 201
#define IDC_LIST 300
