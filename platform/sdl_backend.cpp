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

// Often enough that the window never looks hung and typing never lags, rarely enough that
// answering the desktop costs a flat-out run next to nothing.
constexpr auto kPumpPeriod = std::chrono::milliseconds(4);
// How long a line read sleeps for input before looking at the picture again.
constexpr int kReadWaitMs = 10;
constexpr int kDefaultRefreshHz = 60;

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

int SdlBackend::Fail(int code, std::string reason) {
  Close();
  failed_code_ = code;
  failed_reason_ = std::move(reason);
  return code;
}

int SdlBackend::OpenSurface(Screen& screen) {
  Close();
  failed_code_ = kGraphicsOk;
  failed_reason_.clear();
  closed_ = false;

  // Ctrl+C in the terminal should end a run as it does without a window, not turn into a
  // window close that the program would read as a key.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window that asks the compositor to step aside makes some desktops stop compositing for
  // as long as it is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Blurred pixels would hide single trail dots; waiting for vertical blank would tie the
  // simulation's speed to the display's.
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
  screen_ = &screen;
  // No palette index is 0xFF, so the first picture is always uploaded.
  shown_.assign(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, 0xFF);
  Present(true);
  const Clock::time_point now = Clock::now();
  next_pump_ = now + kPumpPeriod;
  next_present_ = now + frame_period_;
  return kGraphicsOk;
}

void SdlBackend::Close() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
  screen_ = nullptr;
  scale_ = 0;
  shown_.clear();
  shown_.shrink_to_fit();
}

void SdlBackend::Service(Clock::time_point now) {
  next_pump_ = now + kPumpPeriod;
  PumpEvents();
  PresentIfDue(now);
}

void SdlBackend::PumpEvents() {
  SDL_Event event;
  while (window_ != nullptr && SDL_PollEvent(&event)) HandleEvent(event);
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      key_waiting_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          key_waiting_ = true;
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
    case SDL_KEYDOWN:
      // Holding Backspace should keep erasing; other held keys must not pile up lines.
      if (event.key.keysym.sym == SDLK_BACKSPACE) {
        pending_ += '\b';
      } else if (IsEnter(event.key.keysym.sym) && event.key.repeat == 0) {
        pending_ += '\n';
      }
      if (event.key.repeat == 0) key_waiting_ = true;
      break;
    case SDL_TEXTINPUT:
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        // Anything beyond printable ASCII could not be drawn by the fonts anyway.
        if (*c >= ' ' && *c <= '~') {
          pending_ += *c;
          key_waiting_ = true;
        }
      }
      break;
    default:
      break;
  }
}

void SdlBackend::Present(bool force) {
  if (screen_ == nullptr || texture_ == nullptr) return;
  const std::uint8_t* pixels = screen_->Pixels();
  const std::size_t count = shown_.size();
  // Leaving an unchanged picture alone keeps an idle or slow run from costing uploads.
  const bool changed = std::memcmp(pixels, shown_.data(), count) != 0;
  if (!changed && !force && !redraw_) return;
  redraw_ = false;
  if (changed) {
    std::memcpy(shown_.data(), pixels, count);
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
    for (int y = 0; y < Screen::kHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* source = pixels + static_cast<std::ptrdiff_t>(y) * Screen::kWidth;
      for (int x = 0; x < Screen::kWidth; ++x) row[x] = argb_[source[x] & 15];
    }
    SDL_UnlockTexture(texture_);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlBackend::PresentIfDue(Clock::time_point now) {
  if (now < next_present_) return;
  Present(false);
  // Late calls are not made up for: the next frame is a whole period from now.
  next_present_ = now + frame_period_;
}

bool SdlBackend::TakePending(std::string& line, bool& changed) {
  std::size_t used = 0;
  bool ended = false;
  while (used < pending_.size() && !ended) {
    const char c = pending_[used++];
    if (c == '\n') {
      ended = true;
    } else if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        changed = true;
      }
    } else {
      line += c;
      changed = true;
    }
  }
  pending_.erase(0, used);
  return ended;
}

bool SdlBackend::ReadKeyboardLine(std::string& line) {
  line.clear();
  std::size_t echoed = 0;
  bool ended = false;
  for (;;) {
    bool changed = false;
    ended = TakePending(line, changed);
    if (changed && screen_ != nullptr) {
      DrawEcho(*screen_, line, echoed);
      echoed = line.size();
      Present(false);
      next_present_ = Clock::now() + frame_period_;
    }
    if (ended || closed_ || window_ == nullptr) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kReadWaitMs) != 0) {
      HandleEvent(event);
      PumpEvents();
    }
    PresentIfDue(Clock::now());
  }
  key_waiting_ = closed_ || !pending_.empty();
  next_pump_ = Clock::now() + kPumpPeriod;
  return ended || !line.empty();
}

}  // namespace platform
