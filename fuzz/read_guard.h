// Poisons the bytes of the library's read buffer that no block read has
// delivered, so that a decoder that uses them is reported by AddressSanitizer.
// The target's own DosRead and DosReadHost stand in front of the stand-in's.
#pragma once

namespace fuzz {

// From now on every block read into the read buffer leaves the bytes after
// those it delivered poisoned; before the first read the whole buffer is.
void guardReadBuffer();
// Everything addressable again; reads are passed on untouched.
void unguardReadBuffer();

}  // namespace fuzz
