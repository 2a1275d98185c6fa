// The recipe of examples/sample.TVL: an update of a small German product with one entry of every
// kind, made by the test writer.
#pragma once

#include "LogWriter.h"

namespace tvl::testing {

// The sample's uncompressed content (header + entries).
Bytes SampleContent();

// The sample file as committed: SampleContent() in a level-9 zlib stream.
Bytes SampleFile();

}  // namespace tvl::testing
