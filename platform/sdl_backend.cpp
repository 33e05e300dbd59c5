#include "platform/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/screen.h"

namespace platform {

namespace {

// The longest the display thread sleeps waiting for the desktop: keeps typing from lagging.
constexpr int kEventWaitMs = 4;
// How long a line read sleeps for input before looking at the picture again.
constexpr auto kReadWait = std::chrono::milliseconds(10);
constexpr int kDefaultRefreshHz = 60;
// The title shows a watched run's tick this often at most.
constexpr auto kTitleEvery = std::chrono::milliseconds(100);
constexpr std::size_t kPixels = static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight;

bool IsEnter(SDL_Keycode key) {
  return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// SDL_Init with the process's stderr silenced: the video drivers it tries on the way to the
// offscreen one print their complaints there (no Wayland runtime directory, no X display), and
// a failed open must say only what the program says. SDL's own reason comes from SDL_GetError.
int QuietInit() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  const int result = SDL_Init(SDL_INIT_VIDEO);
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

// The key a press is before it types anything; a printable key's character replaces this.
Key KeyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RIGHT:
      return {Key::Kind::kRight};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {Key::Kind::kCharacter, '\n'};
    case SDLK_BACKSPACE:
      return {Key::Kind::kCharacter, '\b'};
    case SDLK_ESCAPE:
      return {Key::Kind::kCharacter, 27};
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
      return {Key::Kind::kModifier};
    default:
      return {Key::Kind::kOther};
  }
}

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const std::string& title) {
  return std::make_unique<SdlBackend>(title);
}

SdlBackend::SdlBackend(std::string title) : title_(std::move(title)) {
  for (std::size_t i = 0; i < argb_.size(); ++i) argb_[i] = 0xFF000000u | kPalette[i];
}

SdlBackend::~SdlBackend() {
  Close();
}

std::string SdlBackend::ErrorMessage(int code) const {
  std::string message = Backend::ErrorMessage(code);
  if (code != kGraphicsOk && code == Result() && code == failed_code_ && !failed_reason_.empty()) {
    message += " (SDL: " + failed_reason_ + ")";
  }
  return message;
}

int SdlBackend::OpenSurface(Screen& screen) {
  Close();
  failed_code_ = kGraphicsOk;
  failed_reason_.clear();
  {
    std::lock_guard lock(mutex_);
    closed_ = false;
    stop_ = false;
    frame_fresh_ = false;
    pending_.clear();
    keys_.clear();
    clicks_.clear();
    title_wanted_.clear();
  }
  key_waiting_.store(false, std::memory_order_relaxed);
  click_waiting_.store(false, std::memory_order_relaxed);
  screen_ = &screen;
  frame_.assign(kPixels, 0);
  frame_wanted_.store(false, std::memory_order_relaxed);

  // The display thread reads the screen for its first picture while this one waits.
  int code = kGraphicsOk;
  bool opened = false;
  thread_ = std::thread(&SdlBackend::Run, this, &code, &opened);
  {
    std::unique_lock lock(mutex_);
    input_.wait(lock, [&] { return opened; });
  }
  if (code != kGraphicsOk) {
    thread_.join();
    screen_ = nullptr;
  }
  return code;
}

bool SdlBackend::WindowClosed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void SdlBackend::Close() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    // Wakes the display thread from its wait for the desktop.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    thread_.join();
  }
  screen_ = nullptr;
  scale_ = 0;
}

void SdlBackend::Run(int* opened_code, bool* opened) {
  const int code = OpenWindow();
  if (code == kGraphicsOk) {
    showing_.assign(screen_->Pixels(), screen_->Pixels() + kPixels);
    // No palette index is 0xFF, so the first picture is always uploaded.
    shown_.assign(kPixels, 0xFF);
    redraw_ = true;
    Present();
  }
  {
    std::lock_guard lock(mutex_);
    *opened_code = code;
    *opened = true;
    running_ = code == kGraphicsOk;
  }
  input_.notify_all();
  if (code != kGraphicsOk) return;

  Clock::time_point next_frame = Clock::now() + frame_period_;
  frame_wanted_.store(true, std::memory_order_relaxed);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_frame - Clock::now());
    const int wait_ms = static_cast<int>(std::clamp<long long>(wait.count(), 0, kEventWaitMs));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
      HandleEvent(event);
      while (SDL_PollEvent(&event)) HandleEvent(event);
      Publish();
    }
    const Clock::time_point now = Clock::now();
    if (now >= next_frame) {
      std::string title;
      {
        std::lock_guard lock(mutex_);
        title.swap(title_wanted_);
      }
      if (!title.empty()) SDL_SetWindowTitle(window_, title.c_str());
      Present();
      // Late frames are not made up for: the next one is a whole period from now.
      next_frame = now + frame_period_;
      frame_wanted_.store(true, std::memory_order_relaxed);
    }
  }
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  input_.notify_all();
  CloseWindow();
}

int SdlBackend::Fail(int code, std::string reason) {
  CloseWindow();
  failed_code_ = code;
  failed_reason_ = std::move(reason);
  return code;
}

int SdlBackend::OpenWindow() {
  // Ctrl+C in the terminal should end a run as it does without a window, not turn into a
  // window close that the program would read as a key.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window that asks the compositor to step aside makes some desktops stop compositing for
  // as long as it is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Blurred pixels would hide single trail dots; waiting for vertical blank would tie the
  // display thread's answers to the desktop to the display's rate.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");

  sdl_started_ = true;  // a failed start is still undone by SDL_Quit
  if (QuietInit() != 0) return Fail(kNoDisplay, SDL_GetError());
  // Without a display SDL may settle for a driver that draws nowhere; a window there would
  // leave the user watching nothing while the program waits for a key.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return Fail(kNoDisplay, "no video driver");
  if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    return Fail(kNoDisplay, std::string("only the ") + driver + " video driver is available");
  }
  SDL_Rect usable{0, 0, Screen::kWidth, Screen::kHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  scale_ = std::max(1, std::min(usable.w / Screen::kWidth, usable.h / Screen::kHeight));

  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             Screen::kWidth * scale_, Screen::kHeight * scale_,
                             SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) return Fail(kNoWindow, SDL_GetError());
  // The usable area counts the title bar and frame as free; shrink if they push us past it.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (scale_ > 1 && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    const int fit = std::max(1, std::min((usable.w - left - right) / Screen::kWidth,
                                         (usable.h - top - bottom) / Screen::kHeight));
    if (fit < scale_) {
      scale_ = fit;
      SDL_SetWindowSize(window_, Screen::kWidth * scale_, Screen::kHeight * scale_);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return Fail(kNoRenderer, SDL_GetError());
  // A resized window keeps whole-pixel scaling and shows the rest as a black border.
  if (SDL_RenderSetLogicalSize(renderer_, Screen::kWidth, Screen::kHeight) != 0 ||
      SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
    return Fail(kNoRenderer, SDL_GetError());
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               Screen::kWidth, Screen::kHeight);
  if (texture_ == nullptr) return Fail(kNoRenderer, SDL_GetError());

  int refresh = kDefaultRefreshHz;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh = mode.refresh_rate;
  }
  frame_period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh;

  SDL_StartTextInput();
  return kGraphicsOk;
}

void SdlBackend::CloseWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
  shown_.clear();
  shown_.shrink_to_fit();
  showing_.clear();
  showing_.shrink_to_fit();
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      batch_closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          batch_closed_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's contents may be gone; upload them again even if the screen is unchanged.
      redraw_ = true;
      shown_.assign(shown_.size(), 0xFF);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = event.key.keysym.sym;
      const bool held = event.key.repeat != 0;
      // Holding Backspace should keep erasing; other held keys must not pile up lines.
      if (sym == SDLK_BACKSPACE) {
        batch_typed_ += '\b';
      } else if (IsEnter(sym) && !held) {
        batch_typed_ += '\n';
      }
      // A held key is no new press, but holding the Right arrow keeps stepping.
      held_key_ = held;
      key_wants_text_ = false;
      if (!held || sym == SDLK_RIGHT) {
        batch_keys_.push_back(KeyOf(sym));
        key_wants_text_ = batch_keys_.back().kind == Key::Kind::kOther;
      }
      break;
    }
    case SDL_KEYUP:
      key_wants_text_ = held_key_ = false;
      break;
    case SDL_TEXTINPUT:
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        // Anything beyond printable ASCII could not be drawn by the fonts anyway.
        if (*c < ' ' || *c > '~') continue;
        batch_typed_ += *c;
        if (key_wants_text_) {
          batch_keys_.back() = {Key::Kind::kCharacter, *c};
          key_wants_text_ = false;
        } else if (!held_key_) {
          batch_keys_.push_back({Key::Kind::kCharacter, *c});
        }
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // The renderer's logical size turns the window's coordinates into the screen's; a click
      // on the border around a resized picture is outside it.
      if (event.button.button == SDL_BUTTON_LEFT && event.button.x >= 0 &&
          event.button.x < Screen::kWidth && event.button.y >= 0 &&
          event.button.y < Screen::kHeight) {
        batch_clicks_.push_back({event.button.x, event.button.y});
      }
      break;
    default:
      break;
  }
}

void SdlBackend::Publish() {
  key_wants_text_ = false;
  if (batch_keys_.empty() && batch_clicks_.empty() && !batch_closed_ && batch_typed_.empty())
    return;
  {
    std::lock_guard lock(mutex_);
    pending_ += batch_typed_;
    keys_.insert(keys_.end(), batch_keys_.begin(), batch_keys_.end());
    clicks_.insert(clicks_.end(), batch_clicks_.begin(), batch_clicks_.end());
    if (batch_closed_) closed_ = true;
    key_waiting_.store(closed_ || !keys_.empty(), std::memory_order_relaxed);
    click_waiting_.store(!clicks_.empty(), std::memory_order_relaxed);
  }
  batch_typed_.clear();
  batch_keys_.clear();
  batch_clicks_.clear();
  batch_closed_ = false;
  input_.notify_all();
}

Key SdlBackend::PeekKeyboard() {
  std::lock_guard lock(mutex_);
  if (!keys_.empty()) return keys_.front();
  return closed_ ? Key{Key::Kind::kOther} : Key{};
}

void SdlBackend::TakeKeyboard() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return;
  const Key key = keys_.front();
  keys_.pop_front();
  // Its character was typed too; a line read later must not get it.
  if (key.kind == Key::Kind::kCharacter && !pending_.empty() && pending_.front() == key.character)
    pending_.erase(0, 1);
  key_waiting_.store(closed_ || !keys_.empty(), std::memory_order_relaxed);
}

std::optional<Click> SdlBackend::PollClick() {
  if (!click_waiting_.load(std::memory_order_relaxed)) [[likely]]
    return std::nullopt;
  std::lock_guard lock(mutex_);
  if (clicks_.empty()) return std::nullopt;
  const Click click = clicks_.front();
  clicks_.pop_front();
  click_waiting_.store(!clicks_.empty(), std::memory_order_relaxed);
  return click;
}

void SdlBackend::WaitForInput(double ms) {
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double, std::milli>(ms));
  for (;;) {
    // The picture (and the title) go on being handed over while the run waits.
    if (frame_wanted_.load(std::memory_order_relaxed)) HandOverFrame();
    std::unique_lock lock(mutex_);
    const auto input = [this] {
      return !keys_.empty() || !clicks_.empty() || closed_ || !running_;
    };
    const Clock::time_point now = Clock::now();
    if (input() || now >= until) return;
    // Woken by input; a frame is due at least every display period.
    input_.wait_for(lock, std::min<Clock::duration>(until - now, std::chrono::milliseconds(4)),
                    input);
  }
}

void SdlBackend::ShowInspection(std::string_view text, std::string_view) {
  inspection_ = text;
  title_changed_ = true;
}

std::string SdlBackend::Title() const {
  std::string title = title_;
  if (watched_) {
    const std::string steps =
        std::string(watch_.step_name) + (watch_.step_name.ends_with('s') ? "es" : "s");
    title += " - " + std::string(watch_.step_name) + " " + std::to_string(watch_.step) + " - " +
             (watch_.speed == 0 ? std::string("flat out")
                                : "at most " + std::to_string(watch_.speed) + " " + steps + "/s");
    if (watch_.paused) title += " - paused";
  }
  if (!inspection_.empty()) title += " - " + inspection_;
  return title;
}

void SdlBackend::Present() {
  if (texture_ == nullptr) return;
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (frame_fresh_) {
      frame_.swap(showing_);
      frame_fresh_ = false;
      taken = true;
    }
  }
  // Leaving an unchanged picture alone keeps an idle or slow run from costing uploads.
  const bool changed =
      (taken || redraw_) && std::memcmp(showing_.data(), shown_.data(), shown_.size()) != 0;
  if (!changed && !redraw_) return;
  redraw_ = false;
  if (changed) {
    std::memcpy(shown_.data(), showing_.data(), shown_.size());
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
    for (int y = 0; y < Screen::kHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* source = shown_.data() + static_cast<std::ptrdiff_t>(y) * Screen::kWidth;
      for (int x = 0; x < Screen::kWidth; ++x) row[x] = argb_[source[x] & 15];
    }
    SDL_UnlockTexture(texture_);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlBackend::HandOverFrame() {
  frame_wanted_.store(false, std::memory_order_relaxed);
  if (screen_ == nullptr) return;
  std::string title;
  // A title that changes every frame cannot be read, and each change is work for the desktop.
  if (title_changed_ && Clock::now() - title_at_ >= kTitleEvery) {
    title = Title();
    title_changed_ = false;
    title_at_ = Clock::now();
  }
  std::lock_guard lock(mutex_);
  if (frame_.size() != kPixels) frame_.assign(kPixels, 0);
  std::memcpy(frame_.data(), screen_->Pixels(), kPixels);
  frame_fresh_ = true;
  if (!title.empty()) title_wanted_ = std::move(title);
}

bool SdlBackend::TakePending(std::string& line, bool& changed) {
  std::size_t used = 0;
  bool ended = false;
  while (used < pending_.size() && !ended) ended = TypeInto(line, pending_[used++], changed);
  pending_.erase(0, used);
  return ended;
}

bool SdlBackend::ReadKeyboardLine(std::string& line) {
  line.clear();
  // Whatever was drawn before the read is shown while the user types.
  HandOverFrame();
  std::size_t echoed = 0;
  bool ended = false;
  for (;;) {
    bool changed = false;
    {
      std::lock_guard lock(mutex_);
      ended = TakePending(line, changed);
    }
    if (changed && screen_ != nullptr) {
      DrawEcho(*screen_, line, echoed);
      echoed = line.size();
      HandOverFrame();
    }
    std::unique_lock lock(mutex_);
    // An interrupted line read ends as a closed window does.
    if (ended || closed_ || !running_ || StopRequested()) break;
    input_.wait_for(lock, kReadWait, [&] { return !pending_.empty() || closed_ || !running_; });
  }
  std::lock_guard lock(mutex_);
  // The presses that made the line are used up; what was typed beyond it still waits, and a
  // click made while typing is no question about the run.
  keys_.clear();
  for (char c : pending_) keys_.push_back({Key::Kind::kCharacter, c});
  clicks_.clear();
  click_waiting_.store(false, std::memory_order_relaxed);
  key_waiting_.store(closed_ || !keys_.empty(), std::memory_order_relaxed);
  return ended || !line.empty();
}

}  // namespace platform
