// The viewer's program: its start-up routine and nothing else.
#include "Startup.h"

int main(int argc, char** argv) { return tvl::RunViewer(argc, argv); }
