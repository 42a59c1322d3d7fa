#pragma once
// The PC's first megabyte as the show reaches it through the extender's zero-based mapping:
// the BIOS data area (keyboard buffer head and tail, the cursor), conventional memory for DOS
// blocks, VGA memory at A0000h and the text screen at B8000h. Mapped physical ranges (the linear frame buffer) live above it in the
// same 32-bit linear address space.
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kConventionalMemorySize = 0x100000;
inline constexpr uint32_t kBiosKeyboardHead = 0x41A;    // word: offset from 400h of the next key to read
inline constexpr uint32_t kBiosKeyboardTail = 0x41C;    // word: offset from 400h of the next free slot
inline constexpr uint32_t kBiosKeyboardBufferStart = 0x1E;  // standard 16-key buffer, 1Eh..3Dh from 400h
inline constexpr uint32_t kBiosKeyboardBufferEnd = 0x3E;
inline constexpr uint32_t kBiosCursorPosition = 0x450;  // page 0's cursor: column byte, then row byte
inline constexpr uint32_t kVgaMemory = 0xA0000;
inline constexpr uint32_t kTextMemory = 0xB8000;  // segment B800h: the colour text screen's cells

extern uint8_t ConventionalMemory[kConventionalMemorySize];

// The byte at a 32-bit linear address: conventional memory below 1 MB, else a range mapped by
// DpmiMapPhysicalAddress. Returns nullptr when `length` bytes from there are not all backed.
uint8_t* LinearPointer(uint32_t linearAddress, std::size_t length);

// Back a range of the linear address space above the first megabyte with `length` bytes at
// `backing` (DPMI 0800h does this for the card's frame buffer). Returns the range's linear
// address, which keeps the low 12 bits of `pageOffset` as a host keeps the offset within the
// page; 0 when the address space or the table of ranges is exhausted, or `length` is 0.
uint32_t MapLinearRange(uint8_t* backing, std::size_t length, uint32_t pageOffset);
// Forget every mapped range (the first megabyte stays as it is).
void ForgetMappedRanges();

// Zero the first megabyte and set up the BIOS data area as the BIOS leaves it at boot
// (empty keyboard buffer: head = tail = 1Eh). Also forgets every mapped range.
void ResetConventionalMemory();
