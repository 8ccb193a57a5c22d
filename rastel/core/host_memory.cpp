// Peek and poke for the viewer, the viewer's bitmap addresses, and the
// published addresses of the library's two line buffers.
#include <rastel/rastel.h>
#include <win16/memory.h>

#include "engine_state.h"

using rastel::State;

extern "C" {

int16_t PEEKMEMBYTE(RastelFarPtr address) { return Win16PeekByte(address); }

// Words from 0x8000 up come back negative through the signed return type: 0xFFFF reads as -1.
int16_t PEEKMEMWORD(RastelFarPtr address) { return static_cast<int16_t>(Win16PeekWord(address)); }

int32_t PEEKMEMLONG(RastelFarPtr address) { return static_cast<int32_t>(Win16PeekLong(address)); }

int16_t POKEMEMBYTE(RastelFarPtr address, int16_t value) {
    // Only the low byte of value is written, so 0x1234 stores 0x34.
    Win16PokeByte(address, static_cast<uint8_t>(value));
    return 0;
}

int16_t POKEMEMWORD(RastelFarPtr address, int16_t value) {
    Win16PokeWord(address, static_cast<uint16_t>(value));
    return 0;
}

int16_t POKEMEMLONG(RastelFarPtr address, int32_t value) {
    Win16PokeLong(address, static_cast<uint32_t>(value));
    return 0;
}

// Records the far address alone; no bitmap data is read or copied here, and a later call replaces
// the earlier address.
int16_t PASSMEMDIBPTR(RastelFarPtr address) {
    State.DibPointer = address;
    return 0;
}

int16_t PASSMEMCLPPTR(RastelFarPtr address) {
    State.ClpPointer = address;
    return 0;
}

int16_t SETMEMADDRSQZBUFF(RastelFarPtr address) {
    State.SqzBufferAddress = address;
    return 0;
}

int16_t SETMEMADDRTGABUFF(RastelFarPtr address) {
    State.TgaBufferAddress = address;
    return 0;
}

// Answers from bufferAddresses(), not from SqzBufferAddress, so an address passed to
// SETMEMADDRSQZBUFF does not change the result; GETMEMADDRTGABUFF relates to its setter the same
// way.
RastelFarPtr GETMEMADDRSQZBUFF(void) { return rastel::bufferAddresses().PixelBuffer; }

RastelFarPtr GETMEMADDRTGABUFF(void) { return rastel::bufferAddresses().TgaBuffer; }

}  // extern "C"
