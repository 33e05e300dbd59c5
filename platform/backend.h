// What a back end gives the programs: opening the picture of a screen, the keyboard, closing.
// Each back end (headless, window) fills the same small template of virtual hooks; this base
// adds the input that a run presses itself (the end of a --ticks run) ahead of the real keyboard.
// The simulation only ever sees this interface, never a toolkit. The window back end is chosen
// by linking: the linked back-end source defines MakeWindowBackend.
//
// A new back end copies this template and fills its three hooks, and those of the optional ones
// its surface has (a window has a pointer and a title; standard input has neither):
//
//   class MyBackend final : public Backend {
//    public:
//     std::string ErrorMessage(int code) const override;  // optional: add the toolkit's reason
//     void Close() override;                  // undo OpenSurface; safe to call twice
//     void ShowWatch(const WatchState&) override;            // optional: called every step
//     void ShowInspection(std::string_view text, std::string_view json) override;  // optional
//     void OutputWritten(const std::string& path, long long step) override;       // optional
//    protected:
//     int OpenSurface(Screen& screen) override;  // show `screen` (kept, not owned); a kNo* code
//     bool PollKey() override;  // a key is waiting (never take it); called every step, so cheap;
//                               // also the place to refresh the picture when a frame is due
//     bool ReadKeyboardLine(std::string& line) override;  // block for one line; false at the
//                               // end of input; echo typed characters with DrawEcho
//     Key PeekKeyboard() override;    // optional: which key is waiting (after PollKey said one is)
//     void TakeKeyboard() override;   // optional: take it, with the character it typed
//     bool InputOver() const override;                 // optional: no key can come any more
//     std::optional<Click> PollClick() override;       // optional: a click on the picture
//     void WaitForInput(double ms) override;           // optional: sleep, woken by input
//     bool PollSaveRequest() override;                 // optional: the run's state is asked for
//     std::optional<long long> PollSpeedRequest() override;  // optional: a speed is asked for
//   };
//   std::unique_ptr<Backend> MakeWindowBackend(const std::string& title) {
//     return std::make_unique<MyBackend>(title);
//   }
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Screen;

// Result codes of Open.
constexpr int kGraphicsOk = 0;
constexpr int kNoDisplay = -2;
constexpr int kNoWindow = -3;
constexpr int kNoRenderer = -4;
constexpr int kNoDriver = -5;

// The longest line a line read takes whole, as a terminal takes 4,096 bytes in a line: a longer
// line comes back cut after one byte more, so that the reader can tell, and the rest of it is
// not read (so that a line without end, /dev/zero say, ends the read all the same).
constexpr std::size_t kMaxLineBytes = 4096;

// Where typed characters of a line are echoed on the screen, in the current text style.
struct EchoPlace {
  int x = 0, y = 0, colour = 15;
};

// A key press as the controls of a watched run read it: a typed character (Enter is '\n',
// Backspace '\b', Escape 27), the Right arrow, a modifier pressed alone (Shift, Ctrl, ...: on the
// way to a character such as '+'), or any other key (a function key, a closed window, a stop
// request).
struct Key {
  enum class Kind { kNone, kCharacter, kRight, kModifier, kOther };
  Kind kind = Kind::kNone;
  char character = 0;  // of kCharacter
  bool operator==(const Key&) const = default;
};

// A click (or tap) on the picture, in screen pixels.
struct Click {
  int x = 0, y = 0;
  bool operator==(const Click&) const = default;
};

// What a watched run shows beside its picture (a window's title, the page's status line).
struct WatchState {
  long long step = 0;
  // What the run counts ("tick", "pass"); the text lives as long as the run.
  std::string_view step_name = "step";
  long long speed = 0;  // at most this many steps per second; 0: flat out
  bool paused = false;
  bool operator==(const WatchState&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows `screen` (not owned; it must outlive the back end's use); returns kGraphicsOk or an
  // error code. Result() keeps the code of the last open.
  int Open(Screen& screen) { return result_ = OpenSurface(screen); }
  int Result() const { return result_; }
  // One line of our own describing `code`, with the toolkit's reason where there is one.
  virtual std::string ErrorMessage(int code) const;
  virtual void Close() {}
  // Whether the user closed the window (which ends the input as a key does); never for a back
  // end without one. Still known after Close, so that a run can say how it ended.
  virtual bool WindowClosed() { return false; }

  // Whether a key press is waiting; never takes it. Called once per step of a run, which is
  // where a window refreshes its picture and answers the desktop. A stop request (SIGINT,
  // SIGTERM, which whoever runs the program passes on through SetStopRequest) counts as a key,
  // so that the run ends at the end of its step, and ends a line being read as input does.
  bool KeyWaiting() { return !pressed_.empty() || PollKey() || StopRequested(); }
  // Blocks for one line of input and returns it without its end (cut, see kMaxLineBytes); false
  // at end of input (no more input, or the window closed).
  bool ReadLine(std::string& line);
  // A request from outside the machine to stop, asked at every key test: nonzero means stop.
  // Must be cheap and safe from any thread; none by default.
  using StopRequest = int (*)();
  void SetStopRequest(StopRequest request) { stop_request_ = request; }
  bool StopRequested() const { return stop_request_ != nullptr && stop_request_() != 0; }
  // Queues keys as if typed, ahead of everything the keyboard brings later.
  void PressKeys(std::string_view keys) { pressed_.append(keys); }
  // The key press that KeyWaiting sees, without taking it (kNone when there is none): the keys
  // the run pressed itself first, as typed characters, then a stop request (kOther), then the
  // keyboard's. Never waits.
  Key PeekKey();
  // Takes the key PeekKey shows, and the character it typed, so that a line read later does not
  // get it.
  void TakeKey();
  // No key can come any more (the end of standard input); a closed window is a key instead.
  bool InputEnded() const { return pressed_.empty() && InputOver(); }
  // The next click on the picture since the last call, taken; never one without a pointer.
  std::optional<Click> TakeClick() { return PollClick(); }
  // Sleeps up to `ms` milliseconds, less when a key or click comes or a stop is requested; the
  // picture stays shown meanwhile.
  void Wait(double ms);
  // Whether whoever shows the run asked for its whole state now (the page's "Save run"); taken.
  bool TakeSaveRequest() { return PollSaveRequest(); }
  // A speed cap (steps per second; 0: flat out) whoever shows the run asked for since the last
  // call (the page's speed slider), taken; a watched run takes it as it takes '+' and '-'.
  std::optional<long long> TakeSpeedRequest() { return PollSpeedRequest(); }

  // What a watched run is at, after each step; a window shows it in its title.
  virtual void ShowWatch(const WatchState&) {}
  // The individuals at a clicked point: one line of text, and the JSON line the run printed.
  virtual void ShowInspection(std::string_view /*text*/, std::string_view /*json*/) {}
  // An output of the run was written whole while it runs (a checkpoint after `step`), for a
  // surface that keeps copies (the page's rewind).
  virtual void OutputWritten(const std::string& /*path*/, long long /*step*/) {}

  // Typed characters of ReadLine are echoed there; none by default.
  void SetEcho(const EchoPlace& place) {
    echo_ = place;
    echo_on_ = true;
  }

 protected:
  virtual int OpenSurface(Screen& screen) = 0;
  virtual bool PollKey() = 0;
  // The back end's own line read, without the queued keys.
  virtual bool ReadKeyboardLine(std::string& line) = 0;
  // Which key the keyboard has waiting, asked only once PollKey said one is; any key by default.
  virtual Key PeekKeyboard() { return {Key::Kind::kOther}; }
  // Takes that key; nothing by default.
  virtual void TakeKeyboard() {}
  virtual bool InputOver() const { return false; }
  virtual std::optional<Click> PollClick() { return std::nullopt; }
  // Sleeps up to `ms`; by default without waking early.
  virtual void WaitForInput(double ms);
  virtual bool PollSaveRequest() { return false; }
  virtual std::optional<long long> PollSpeedRequest() { return std::nullopt; }

  const EchoPlace* Echo() const { return echo_on_ ? &echo_ : nullptr; }
  // Redraws the echo of a line being typed: blanks `erase_chars` bitmap-font cells at the echo
  // place, then writes `text` there in the 8 x 8 font; the screen's drawing state is kept.
  void DrawEcho(Screen& screen, std::string_view text, std::size_t erase_chars) const;
  // One typed character into a line being read: Enter ('\n') ends it and returns true,
  // Backspace ('\b') takes the last character off, any other is added; `changed` is set when
  // the line changed, so that the echo is redrawn.
  static bool TypeInto(std::string& line, char c, bool& changed);

 private:
  int result_ = kGraphicsOk;
  StopRequest stop_request_ = nullptr;
  std::string pressed_;
  EchoPlace echo_;
  bool echo_on_ = false;
};

// The window back end of the program: defined by whichever back-end source is linked.
std::unique_ptr<Backend> MakeWindowBackend(const std::string& title);

}  // namespace platform
