// The PC the programs were written for, as far as they look at it: video
// memory, the BIOS data area (segment 0040h), the video, keyboard and
// printer BIOS services, the I/O ports that are read, and the timer tick.
//
// Everything here is an emulation kept in this process. The terminal front
// end (frontend.h) shows the video buffer and feeds the keyboard ring.
//
// Callers may rely on:
//  - Video memory is rows x 80 cells of (CP437 character, attribute), 160
//    bytes a row, at VideoMemory(). It is the same buffer whether a module
//    thinks of it as segment B800h or B000h. Access through VideoPeek /
//    VideoPoke / VideoRead / VideoWrite is clipped to the buffer; raw access
//    through VideoMemory() must stay below VideoBytes().
//  - The BIOS data area is 256 bytes at BiosData(); offsets as on a PC:
//      17h    shift flags (bit 7 Insert, 6 Caps, 5 Num, 4 Scroll state)
//      1Ah    keyboard ring head (word), 1Ch tail (word); ring at 1Eh..3Dh
//      49h    video mode, 4Ah columns (word), 50h cursor positions
//      60h    cursor shape (word: start line high byte, end line low byte)
//      63h    CRT controller port (word): 3D4h colour, 3B4h mono
//      6Ch    timer tick count (dword, low word first)
//      84h    rows - 1, 87h EGA information, 96h keyboard flags (bit 4:
//             enhanced keyboard)
//    Modules may read and write these bytes directly (StuffKey writes the
//    ring tail itself); the keyboard functions below use the same bytes.
//  - The ring holds at most 15 keys (16 slots, one always free); stuffing
//    into a full ring drops the key.
#pragma once
#include <cstdint>
#include <string>

#include "platform/printer.h"

namespace platform {

// ---- registers for the emulated software interrupts -----------------------
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0;
  uint16_t flags = 0;
  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (uint16_t(v) << 8); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (uint16_t(v) << 8); }
  void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (uint16_t(v) << 8); }
  void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (uint16_t(v) << 8); }
};

// ---- machine set-up ---------------------------------------------------------
enum class Adapter { Vga, Mono };
// Resets video memory, the BIOS data area and the keyboard ring for the given
// adapter and row count (held to 25..60). Called by the front ends.
void MachineReset(Adapter adapter = Adapter::Vga, int rows = 25);
Adapter MachineAdapter();

// ---- video memory -----------------------------------------------------------
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
uint8_t* VideoMemory();
int VideoRows();                            // text rows of the buffer
int VideoBytes();                           // VideoRows() * 160
uint8_t VideoPeek(int offset);              // 0 outside the buffer
void VideoPoke(int offset, uint8_t value);  // ignored outside the buffer
// n bytes at offset, clipped to the buffer.
void VideoRead(int offset, void* dest, int n);
void VideoWrite(int offset, const void* src, int n);
// Marks the buffer changed so the front end repaints (also done by Poke/Write).
void VideoTouched();
// Rises on every change of video memory, cursor, blink or border, so that a
// front end can tell cheaply that nothing changed since it last drew.
// (Raw writes through VideoMemory() must call VideoTouched().) Every change
// is also a place where the front end's live output may draw a frame
// (frontend.h).
uint64_t VideoGeneration();

// ---- BIOS data area ---------------------------------------------------------
uint8_t* BiosData();  // 256 bytes, segment 0040h
uint8_t BiosByte(int offset);
uint16_t BiosWord(int offset);
void SetBiosByte(int offset, uint8_t v);
void SetBiosWord(int offset, uint16_t v);

// ---- video BIOS, INT 10h ----------------------------------------------------
// Answers AH=00h (set mode), 01h (cursor shape), 02h (cursor position),
// 03h (read cursor), 0Bh (border colour), 0Fh (video mode), 10h AL=03h
// (blink/bright background), 12h BL=10h (EGA information), 1Ah AL=00h
// (display combination), FEh/FFh (multitasker shadow buffer: not present,
// ES:DI come back unchanged). A VGA answers as colour VGA in mode 3 (display
// combination 08h); Mono answers as MDA in mode 7 (no EGA, no VGA).
void VideoBios(Regs& r);
bool BlinkEnabled();  // bit 7 of an attribute blinks (true) or brightens
uint8_t BorderColour();
// Cursor as the front end shows it: 1-based column and row, shape word.
int CursorColumn();
int CursorRow();
uint16_t CursorShape();

// ---- I/O ports --------------------------------------------------------------
// 3DAh and 3BAh status: always in vertical retrace (bit 3 set, bit 0 set), so
// no retrace wait ever spins; 3BAh bit 7 toggles on every read (a mono card's
// retrace). 3D8h (CGA mode register) is accepted and ignored.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// ---- keyboard BIOS, INT 16h -------------------------------------------------
// A key is a word: scan code in the high byte, character in the low byte
// (0 for extended keys).
// Pulls waiting terminal input into the ring (cheap; renders at most every few
// tens of milliseconds). Returns true when a key is waiting, without removing it.
bool KbdPeek(uint16_t* key = nullptr);
// Waits (rendering first, blocking without spinning) for a key and removes it.
uint16_t KbdRead();
// Waits for a key without taking it and without spinning: renders, then
// sleeps until a key is in the ring, the keyboard flags (byte 17h: Scroll
// Lock and the Shift stand-ins) change, the program is asked to end (the halt
// follows at the next key poll), or timeout_ms pass (-1: no time-out). True
// when a key is waiting. KbdWaitFlags sleeps the same way but ignores keys
// already waiting (for a loop that waits for Scroll Lock to go off). The
// headless front end does not wait: time passes only at its polls.
bool KbdWait(int timeout_ms);
void KbdWaitFlags(int timeout_ms);
void KbdFlush();
bool KbdRingFull();
// Puts a key at the ring's tail; false (key dropped) when the ring is full.
bool KbdStuff(uint16_t key);
uint8_t ShiftFlags();  // BIOS byte 17h

// ---- timer ------------------------------------------------------------------
constexpr double kTicksPerSecond = 18.2064819;
constexpr uint32_t kTicksPerDay = 0x1800B0;
// The tick count since local midnight (0040:006C), brought up to date from
// the real clock on every call; wraps at 1800B0h.
uint32_t BiosTicks();
// Sets the count; later reads advance from this value.
void SetBiosTicks(uint32_t ticks);

// ---- speaker ----------------------------------------------------------------
void Beep();
int BeepCount();  // beeps since MachineReset (tests)

// ---- printer BIOS, INT 17h: platform/printer.h ------------------------------

}  // namespace platform
