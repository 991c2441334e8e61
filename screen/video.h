// Direct video, colours and text helpers of the screen layer.
//
// Two modules of the screen layer write straight into the text screen: the
// window, menu and screen-library module (window.h, sqz.h, menu.h) and the
// SAY/GET module (sayget.h). Each keeps its own copy of the screen address,
// the snow switch and the shadow-buffer switch, set up by its own
// initialisation: `WindowVideoSetup` (called by `ScreenModuleInit`) here, the
// SAY/GET module's in SayGetInit. MoveCells and WriteCells belong to the
// first; FillAttr, WriteText, WriteChars and everything from the colours on
// are the operations the SAY/GET module offers the whole system, and follow
// its snow switch (SgSnowCheck).
//
// Screen geometry: 80 columns, 160 bytes a row whatever the row count; the
// cell at row r, column c (from 1) is at byte (r - 1) * 160 + (c - 1) * 2 of
// the screen. A cell is the character then the attribute.
//
// Callers may rely on:
//  - Every cell access is clipped to video memory: a text or box partly off
//    the screen writes only its cells that lie on it, never outside. Texts run
//    on from a row's end into the next row, as cell offsets do.
//  - A count of 0 or below writes nothing.
//  - Colour pairs make foreground + 16 * background.
//  - Coordinates of the operations under "Colours, cursor and positioned text"
//    are a column x and a row y inside the console's current window (from 1),
//    unless the kernel's `ZeroBased` setting is on (see `ZeroBasedToScreen`).
#pragma once
#include <cstdint>
#include <string>

namespace screen {

// ---- adapters --------------------------------------------------------------
// `AdapterClass` values of `DetectVideoAdapter`: class in the high byte,
// variant in the low byte.
constexpr uint16_t kMcgaColour = 0x0600, kMcgaMono = 0x0601;
constexpr uint16_t kVgaColour = 0x0500, kVgaOther = 0x0501;
constexpr uint16_t kEgaColour = 0x0400, kEgaMono = 0x0401;
constexpr uint16_t kCga = 0x0300, kMda = 0x0010, kHercules = 0x0020, kHerculesPlus = 0x2110;

uint8_t GetVideoMode();         // INT 10h AH=0Fh
uint16_t DetectVideoAdapter();  // the AdapterClass
bool IsColorAdapter();
bool EgaPresent();  // INT 10h AX=1200h BX=0010h: CX comes back changed

// ---- screen state of one module --------------------------------------------
struct VideoState {
  uint16_t segment = 0xB800;  // ScreenAddress: segment and offset
  uint16_t offset = 0;
  bool SnowCheck = false;           // wait for the CGA retrace on every access
  bool ShadowBufferActive = false;  // report changes to the multitasker
};
// The window, menu and screen-library module's screen state. (The SAY/GET
// module's own copy, its cursor shapes, GetInsertMode, DetectShadowBuffer and
// UpdateShadowBuffer are declared in sayget.h.)
extern VideoState WindowVideo;
extern bool EnhancedKeyboard;      // BIOS 0040:0096 bit 4 at set-up
extern uint16_t SavedCursorShape;  // BIOS cursor shape at set-up (menus keep it)

// Screen set-up of the window/menu module (part of ScreenModuleInit).
void WindowVideoSetup();

// ---- cell access -----------------------------------------------------------
// A place cells are moved from or to: video memory at a byte offset from the
// window/menu module's ScreenAddress (buffer null), or a caller's buffer.
struct CellRef {
  uint8_t* buffer = nullptr;  // null: video memory
  int offset = 0;             // byte offset into the screen or the buffer
};
inline CellRef ScreenAt(int byteOffset) { return CellRef{nullptr, byteOffset}; }
inline CellRef BufferAt(uint8_t* buffer, int byteOffset = 0) { return CellRef{buffer, byteOffset}; }

// Window/menu module: moves count cells (words); video-memory ends clipped.
void MoveCells(CellRef source, CellRef dest, int count);
void WriteCells(CellRef source, CellRef dest, int count);
// SAY/GET module: absolute row and column from 1.
void FillAttr(int count, int row, int column, uint8_t attr);
void WriteText(const std::string& text, int row, int column, uint8_t attr);
void WriteChars(const std::string& text, int row, int column);

// ---- colours (SAY/GET module) ----------------------------------------------
extern uint8_t SayColor;  // 07h at start
extern uint8_t GetColor;  // 70h at start
// (`ActiveGetColor` is the kernel setting.)
void SetColors(uint8_t sayFg, uint8_t sayBg, uint8_t getFg, uint8_t getBg);
void GetColors(uint8_t& sayFg, uint8_t& sayBg, uint8_t& getFg, uint8_t& getBg);
void SetActiveColor(uint8_t fg, uint8_t bg);

// The colour stack: ColorSet nodes on the heap.
struct ColorSet {
  uint8_t say = 0, get = 0, activeGet = 0, textAttr = 0;
  ColorSet* next = nullptr;
};
extern ColorSet* ColorStackTop;
void PushColors();  // error 217 "[PushColors]" when the heap is short
void PopColors();   // error 217 "Empty Colors Stack [PopColors]" when empty

// ---- positioned text, cursor, boxes ----------------------------------------
void ColorArea(int x, int y, int count, uint8_t fg, uint8_t bg);
void SayAt(int x, int y, const std::string& text);
void HideCursor();
void ShowCursor();
uint16_t GetCursorShape();
void SetCursorShape(uint16_t shape);
bool CursorVisible();
int ToScreenRow(int y);
int ToScreenCol(int x);
// (row from 0, column from 0) -> (column from 1, row from 1), kept on screen.
void ZeroBasedToScreen(int& a, int& b);

// BoxChars: styles 1-5, seven characters each: top-left, bottom line, top
// line, top-right, side, bottom-left, bottom-right.
extern const uint8_t BoxChars[6][7];
extern bool BoxClearInside;    // on
extern uint8_t ExplodeMode;    // 2: explode when style bit 6 is set
extern unsigned ExplodeDelay;  // 20 milliseconds
// style: 0 no frame, 1-5 BoxChars (others draw 1), bit 7 shadow, bit 6 explode
// (ExplodeBox). Absolute screen positions; right < left or bottom < top
// draws nothing.
void DrawBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
void ExplodeBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title);

// ---- text, numbers, country ------------------------------------------------
// National upper case of code page 437 (a-z and ä ö ü ñ é å ç æ). The first is
// the window/menu module's, the second the SAY/GET module's; same table.
char UpCaseIntl(char c);
char UpCaseNational(char c);
char LowCaseNational(char c);
void UpperNational(std::string& text);  // CountryCode 5: ß becomes "SS"
std::string UpperStr(const std::string& text);
void LowerNational(std::string& text);

uint8_t CharCount(char c, const std::string& text);
uint8_t CharPosN(int n, char c, const std::string& text);  // 1-based, 0 none
std::string StringOfChar(char c, int n);                   // 0..255 copies
std::string Spaces(int n);
std::string LTrim(const std::string& text);
std::string RTrim(const std::string& text);

int16_t StrToInt(const std::string& text);
double StrToReal(const std::string& text);
int32_t StrToLong(const std::string& text);
std::string RealToStr(double value, int width, int decimals);
// RealToStr with "." before the decimals whatever the country: the text that
// reads back as the value where "," stands for thousands.
std::string RealToPointStr(double value, int width, int decimals);
std::string LongToStr(int32_t value, int width);

// Letter sets of logical GETs, installed by SetCountry.
extern std::string TrueLetters;          // "TY"
extern std::string FalseLetters;         // " FN"
extern std::string LogicalInputLetters;  // "FNTYfnty"
void SetDateFormat(int code);
void SetCountry(int code);

bool FileExists(const std::string& name);  // regular files only
bool PrinterReady(int printer);            // 1-4; others mean 1

}  // namespace screen
