// The allocator set up for pictures: one run holds several buffers of a
// picture's size (the display, the memory image, the composed frame and the
// copies made for the outputs), each freed while the next is made.
#pragma once

namespace ostrel {

// Buffers of up to 32 MiB come from the heap, freed ones stay there for the
// next, and the first 90 MiB of it are asked for as huge pages: a picture's
// buffers fault in 2 MiB at a time, not 4 KiB. Called once, before any
// allocation of a picture; without the GNU C library it does nothing.
void keepPictureBuffersForReuse();

}  // namespace ostrel
