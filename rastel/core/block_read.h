// The file input shared by the GIF decoder and the PCX expander: blocks of
// 12288 bytes from the viewer's open file into ReadBuffer.
#pragma once

namespace rastel {

// BlockCount + 1; one DOS read of up to 12288 bytes at the file's current
// position into ReadBuffer; ReadLen = bytes delivered (0 when the read
// failed); ReadPos = 0.
void readBlock();

}  // namespace rastel
