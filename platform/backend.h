// What a back end gives the programs: opening the picture of a screen, the keyboard, closing.
// Each back end (headless, window) fills the same small template of virtual hooks; this base
// adds the input that a run presses itself (the end of a --ticks run) ahead of the real keyboard.
// The simulation only ever sees this interface, never a toolkit. The window back end is chosen
// by linking: the linked back-end source defines MakeWindowBackend.
//
// A new back end copies this template and fills its three hooks:
//
//   class MyBackend final : public Backend {
//    public:
//     std::string ErrorMessage(int code) const override;  // optional: add the toolkit's reason
//     void Close() override;                  // undo OpenSurface; safe to call twice
//    protected:
//     int OpenSurface(Screen& screen) override;  // show `screen` (kept, not owned); a kNo* code
//     bool PollKey() override;  // a key is waiting (never take it); called every step, so cheap;
//                               // also the place to refresh the picture when a frame is due
//     bool ReadKeyboardLine(std::string& line) override;  // block for one line; false at the
//                               // end of input; echo typed characters with DrawEcho
//   };
//   std::unique_ptr<Backend> MakeWindowBackend(const std::string& title) {
//     return std::make_unique<MyBackend>(title);
//   }
#pragma once

#include <cstddef>
#include <memory>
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
