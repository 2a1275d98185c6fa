// The viewer's own start-up routine, built to quit right after the list's first paint (see
// FirstPaintProbe.h), for the start-up figures of bench/report.py.
#include "FirstPaintProbe.h"
#include "Startup.h"

int main(int argc, char** argv) { return tvl::RunViewer(argc, argv, tvl::QuitAfterFirstPaint); }
