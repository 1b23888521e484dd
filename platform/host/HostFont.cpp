/*
 * Maps Mac font names to installed Qt families, then builds a Qt font from a spec and answers
 * measurement and rendering requests through caches held in the Impl. TextWidth adds up
 * per-character advances for texts of number characters once AdvancesAddUp has found the font
 * measures them that way, and otherwise caches the shaped width. RenderInked looks in one of two
 * caches: texts of two or more number characters are put together by Compose from per-character
 * glyph masks when their advances match the text width, and other texts are painted whole by
 * RenderShaped. Either result is wrapped by WithInk with its per-row ink spans. One mutex guards
 * every cache, while shaping and painting run outside it except for the shaped widths TextWidth
 * stores.
 */
#include "platform/host/HostFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

// Casting to unsigned char first keeps tolower defined for bytes above 0x7F; the result is the key
// for both FindCategory and the ResolveFamily cache.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each category selects a preference list in Preferences and a last resort in Fallback.
enum class Category { Sans, Geneva, Mono, Courier, Serif };

// Matches the whole lowercased name exactly; a name not in the table returns false and leaves *out
// untouched, so the caller's default category stays.
bool FindCategory(const std::string& lowerName, Category* out) {
  static const std::map<std::string, Category> kNames = {
      {"", Category::Sans},           {"system", Category::Sans},       {"application", Category::Geneva},
      {"lucida grande", Category::Sans}, {"chicago", Category::Sans},   {"charcoal", Category::Sans},
      {"helvetica", Category::Sans},  {"arial", Category::Sans},        {"geneva", Category::Geneva},
      {"monaco", Category::Mono},     {"menlo", Category::Mono},        {"andale mono", Category::Mono},
      {"monospace", Category::Mono},  {"courier", Category::Courier},   {"courier new", Category::Courier},
      {"times", Category::Serif},     {"times new roman", Category::Serif}, {"new york", Category::Serif},
      {"palatino", Category::Serif},  {"serif", Category::Serif},       {"sans-serif", Category::Sans},
  };
  auto it = kNames.find(lowerName);
  if (it == kNames.end()) return false;
  *out = it->second;
  return true;
}

// Each list is in order of preference and ends in nullptr, which stops the loop in ResolveFamily;
// the final return is reached only for a value outside the enumerators.
const char* const* Preferences(Category c) {
  static const char* const kSans[] = {"Helvetica", "Arial", "Liberation Sans", "DejaVu Sans", "Noto Sans", nullptr};
  static const char* const kGeneva[] = {"Geneva", "Verdana", "DejaVu Sans", "Liberation Sans", "Noto Sans", nullptr};
  static const char* const kMono[] = {"Monaco", "Menlo", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", nullptr};
  static const char* const kCourier[] = {"Courier", "Courier New", "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono", nullptr};
  static const char* const kSerif[] = {"Times", "Times New Roman", "Liberation Serif", "DejaVu Serif", "Noto Serif", nullptr};
  switch (c) {
    case Category::Sans: return kSans;
    case Category::Geneva: return kGeneva;
    case Category::Mono: return kMono;
    case Category::Courier: return kCourier;
    case Category::Serif: return kSerif;
  }
  return kSans;
}

// Fixed-pitch categories take the system fixed font, Serif takes whatever family Qt matches for a
// default font with the serif style hint, and the others take the system general font.
QString Fallback(Category c) {
  QFont f;
  switch (c) {
    case Category::Mono:
    case Category::Courier: return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    case Category::Serif: f.setStyleHint(QFont::Serif); break;
    default: return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
  return QFontInfo(f).family();
}

// Results are cached by lowercased name and never evicted, so the installed family list is read
// once per distinct name. Example: "Monaco" becomes key "monaco", category Mono, and the first
// installed of Monaco, Menlo, DejaVu Sans Mono and so on; an unknown "Optima" is used as given if
// installed (matched case-insensitively) and otherwise goes through the Sans list.
QString ResolveFamily(const std::string& macName) {
  static std::map<std::string, QString> cache;
  const std::string key = Lower(macName);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const QStringList installed = QFontDatabase::families();
  auto has = [&](const QString& name) { return installed.contains(name, Qt::CaseInsensitive); };
  Category category = Category::Sans;
  QString result;
  // A name found in the table never gets the direct lookup; it reaches its installed family only
  // through the preference list.
  if (!FindCategory(key, &category)) {
    if (has(QString::fromStdString(macName))) result = QString::fromStdString(macName);
  }
  if (result.isEmpty()) {
    for (const char* const* p = Preferences(category); *p != nullptr; ++p) {
      if (has(QString::fromLatin1(*p))) {
        result = QString::fromLatin1(*p);
        break;
      }
    }
  }
  // Reached only when no listed family is installed.
  if (result.isEmpty()) result = Fallback(category);
  cache.emplace(key, result);
  return result;
}

}  // namespace

struct HostFont::Impl {
  HostFontSpec spec;
  QFont font;
  // QFontMetrics has no default constructor, so it starts from a default QFont and the constructor
  // replaces it.
  QFontMetrics metrics{QFont()};
  HostFontMetrics fixedMetrics;  // asked for at every text drawn: computed once

  // Widths and renderings of the texts met lately: lists and tables draw the same
  // names, sizes and protocols again and again, and shaping a text is the costly part.
  // Each cache is emptied when it grows past its bound.
  static constexpr std::size_t kMaxWidths = 16384;
  // 8 MiB, measured with the per-entry estimate RenderInked adds up.
  static constexpr std::size_t kMaxRenderedBytes = 8u << 20;
  // Texts put together from their characters are kept apart, fewer of them: most are
  // drawn once, and a screenful is what is drawn again.
  static constexpr std::size_t kMaxComposed = 512;
  // Guards widths, rendered, composed, renderedBytes, glyphs and the publication of advances.
  std::mutex mutex;
  std::unordered_map<std::u16string, int> widths;
  std::unordered_map<std::u16string, std::shared_ptr<const InkedMask>> rendered;
  std::unordered_map<std::u16string, std::shared_ptr<const InkedMask>> composed;
  std::size_t renderedBytes = 0;
  // The characters texts are put together from, with their advances, each mask cut to
  // its ink; never emptied (a few dozen characters), so an entry stays where it is.
  struct Glyph {
    CoverageMask mask;
    int advance = 0;
  };
  // Compose keeps pointers into this map after dropping the lock, which holds only because entries
  // are never erased.
  std::unordered_map<char16_t, Glyph> glyphs;
  // The advances of the characters of numbers (-1 until asked for), and whether texts of
  // them measure as their advances added up (-1 until found out).
  // Written before advancesAddUp is set, read after it is found set.
  int advances[128];
  // -1 while unknown, 0 for no, 1 for yes.
  std::atomic<int> advancesAddUp{-1};
};

HostFont::HostFont(const HostFontSpec& spec) : impl_(std::make_unique<Impl>()) {
  EnsureApplication();
  // Set to -1 before anything can read it, matching the "unknown" state of advancesAddUp.
  std::fill(std::begin(impl_->advances), std::end(impl_->advances), -1);
  impl_->spec = spec;
  QFont font(ResolveFamily(spec.family));
  // A size of zero or less is raised to one pixel.
  font.setPixelSize(std::max(spec.pixelSize, 1));
  font.setBold(spec.bold);
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  // With kerning off, neighbouring characters do not shift each other, which is the premise
  // AdvancesAddUp tests and Compose relies on.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  if (spec.extraSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.extraSpacing);
  impl_->font = font;
  impl_->metrics = QFontMetrics(font);
  const QFontMetrics& m = impl_->metrics;
  // A negative leading is reported as 0.
  impl_->fixedMetrics = HostFontMetrics{m.ascent(), m.descent(), m.leading() > 0 ? m.leading() : 0, m.maxWidth()};
}

HostFont::~HostFont() = default;

const HostFontSpec& HostFont::Spec() const { return impl_->spec; }

// QFontInfo reports the family Qt actually matched, which may differ from the one requested.
std::string HostFont::HostFamily() const { return QFontInfo(impl_->font).family().toStdString(); }

bool HostFont::IsMonospaced() const { return QFontInfo(impl_->font).fixedPitch(); }

HostFontMetrics HostFont::Metrics() const { return impl_->fixedMetrics; }

namespace {

// Digits and the punctuation of numbers, times, dates and addresses: with kerning off
// nothing joins them to their neighbours, so a text of them is its characters side by
// side.
constexpr char16_t kNumberCharacters[] = u"0123456789.:-/ ";

bool IsNumberCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'.' || c == u':' || c == u'-' || c == u'/' || c == u' ';
}

bool OfNumberCharacters(std::u16string_view text) { return std::all_of(text.begin(), text.end(), IsNumberCharacter); }

// Single characters are excluded, so they are shaped whole and kept in the rendered cache.
bool Composable(std::u16string_view text) { return text.size() >= 2 && OfNumberCharacters(text); }

// The mask cut to its inked pixels; an empty mask when nothing is inked.
CoverageMask Trimmed(const CoverageMask& mask) {
  // Starting with left at the width and right at 0 means a mask without ink ends with right <=
  // left and returns empty.
  int left = mask.width, right = 0, top = mask.height, bottom = 0;
  for (int y = 0; y < mask.height; ++y) {
    const std::uint8_t* row = &mask.alpha[std::size_t(y) * std::size_t(mask.width)];
    for (int x = 0; x < mask.width; ++x) {
      if (row[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  CoverageMask out;
  if (right <= left) return out;
  // The offsets keep the ink in the same place relative to the baseline origin: a mask at left -2
  // inked in columns 3 to 5 becomes left 1, width 3.
  out.left = mask.left + left;
  out.top = mask.top + top;
  out.width = right - left;
  out.height = bottom - top;
  out.alpha.resize(std::size_t(out.width) * std::size_t(out.height));
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* from = &mask.alpha[std::size_t(top + y) * std::size_t(mask.width) + std::size_t(left)];
    std::copy(from, from + out.width, &out.alpha[std::size_t(y) * std::size_t(out.width)]);
  }
  return out;
}

// Takes the mask by value and moves it into the result; inkless rows keep the span [0, 0).
std::shared_ptr<const InkedMask> WithInk(CoverageMask mask, bool composed) {
  auto inked = std::make_shared<InkedMask>();
  inked->composed = composed;
  inked->inkFrom.assign(std::size_t(mask.height), 0);
  inked->inkTo.assign(std::size_t(mask.height), 0);
  inked->inkTop = mask.height;
  for (int y = 0; y < mask.height; ++y) {
    const std::uint8_t* row = &mask.alpha[std::size_t(y) * std::size_t(mask.width)];
    int from = 0, to = mask.width;
    while (from < to && row[from] == 0) ++from;
    while (to > from && row[to - 1] == 0) --to;
    if (from == to) continue;
    inked->inkFrom[std::size_t(y)] = from;
    inked->inkTo[std::size_t(y)] = to;
    inked->inkTop = std::min(inked->inkTop, y);
    inked->inkBottom = y + 1;
  }
  // inkTop started at the height; with no inked row both bounds end up 0.
  if (inked->inkBottom == 0) inked->inkTop = 0;
  inked->mask = std::move(mask);
  return inked;
}

}  // namespace

// Number texts skip the lock and cache entirely once their advances are known to add up; advances
// is indexed by the character, and every number character is below 128. Other widths are shaped
// under the mutex and cached, and the whole cache is dropped at 16384 entries.
int HostFont::TextWidth(std::u16string_view text) const {
  if (text.empty()) return 0;
  if (OfNumberCharacters(text) && AdvancesAddUp()) {
    int width = 0;
    for (char16_t c : text) width += impl_->advances[c];
    return width;
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::u16string key(text);
  if (auto found = impl_->widths.find(key); found != impl_->widths.end()) return found->second;
  const int width = ShapedTextWidth(text);
  if (impl_->widths.size() >= Impl::kMaxWidths) impl_->widths.clear();
  impl_->widths.emplace(std::move(key), width);
  return width;
}

int HostFont::ShapedTextWidth(std::u16string_view text) const {
  if (text.empty()) return 0;
  // QChar is one UTF-16 code unit, so the view's data is taken as QChar directly.
  return impl_->metrics.horizontalAdvance(QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
}

int HostFont::CharWidth(char16_t c) const { return impl_->metrics.horizontalAdvance(QChar(c)); }

// The acquire load pairs with the release store below, so a caller that sees the flag set also
// sees the advances. The test runs outside the lock, so two threads may both run it; only the
// first to lock publishes its results.
bool HostFont::AdvancesAddUp() const {
  if (const int known = impl_->advancesAddUp.load(std::memory_order_acquire); known >= 0) return known == 1;
  // Every character alone, repeated, beside every other and all in a row measure as
  // their advances added up: then so does any text of them (fractional advances or
  // pairs drawn closer would show here).
  const std::u16string_view set(kNumberCharacters, std::size(kNumberCharacters) - 1);
  // Only the entries for the number characters are written and read.
  int advances[128];
  for (char16_t c : set) advances[c] = CharWidth(c);
  bool addUp = true;
  std::u16string all;
  // Three copies of the 15 characters, 45 in all.
  for (int round = 0; round < 3; ++round) all += set;
  int allWidth = 0;
  for (char16_t c : all) allWidth += advances[c];
  addUp = ShapedTextWidth(all) == allWidth;
  // Stops at the first failure; with all passing, 15 singles, 15 tenfold repeats and 225 ordered
  // pairs have been measured.
  for (std::size_t i = 0; addUp && i < set.size(); ++i) {
    const char16_t c = set[i];
    addUp = ShapedTextWidth(std::u16string(1, c)) == advances[c] &&
            ShapedTextWidth(std::u16string(10, c)) == 10 * advances[c];
    for (std::size_t j = 0; addUp && j < set.size(); ++j) {
      const char16_t pair[] = {c, set[j]};
      addUp = ShapedTextWidth(std::u16string_view(pair, 2)) == advances[c] + advances[set[j]];
    }
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Under the mutex a relaxed load suffices; a thread that finds the flag already set keeps what
  // was stored.
  if (impl_->advancesAddUp.load(std::memory_order_relaxed) < 0) {
    for (char16_t c : set) impl_->advances[c] = advances[c];
    impl_->advancesAddUp.store(addUp ? 1 : 0, std::memory_order_release);
  }
  return addUp;
}

CoverageMask HostFont::Render(std::u16string_view text) const {
  if (text.empty()) return CoverageMask{};
  // Returns a copy of the mask kept in the shared entry.
  return RenderInked(text)->mask;
}

std::shared_ptr<const InkedMask> HostFont::RenderInked(std::u16string_view text) const {
  std::u16string key(text);
  const bool composable = Composable(text);
  // Composable texts are looked up in the composed cache and all others in the rendered cache.
  auto& kept = composable ? impl_->composed : impl_->rendered;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto found = kept.find(key); found != kept.end()) return found->second;
  }
  // Numbers and times seldom repeat: put together from their characters' renderings,
  // each made once, they cost no shaping.
  CoverageMask mask = composable ? Compose(text) : CoverageMask{};
  // A zero width means Compose found no ink or a width mismatch, and the text is shaped whole
  // instead.
  if (mask.width > 0) {
    std::shared_ptr<const InkedMask> inked = WithInk(std::move(mask), true);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->composed.size() >= Impl::kMaxComposed) impl_->composed.clear();
    impl_->composed.emplace(std::move(key), inked);
    return inked;
  }
  if (!text.empty()) mask = RenderShaped(text);
  std::shared_ptr<const InkedMask> inked = WithInk(std::move(mask), false);
  // Estimate: mask bytes, 8 per row for the two int32 spans, and 64 for the entry; a 40 × 16 mask
  // counts 640 + 128 + 64 = 832.
  const std::size_t bytes = inked->mask.alpha.size() + 8 * inked->inkFrom.size() + 64;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // The whole cache is dropped when the new entry would pass the bound; masks already handed out
  // stay alive through their shared pointers.
  if (impl_->renderedBytes + bytes > Impl::kMaxRenderedBytes) {
    impl_->rendered.clear();
    impl_->renderedBytes = 0;
  }
  impl_->renderedBytes += bytes;
  impl_->rendered.emplace(std::move(key), inked);
  return inked;
}

// Each character is rendered shaped, trimmed to its ink and stored with its CharWidth advance the
// first time it is met; later texts reuse it. The map is searched under the lock, but rendering
// runs outside it, and emplace keeps any entry another thread added first.
CoverageMask HostFont::Compose(std::u16string_view text) const {
  struct Placed {
    const CoverageMask* glyph;
    int x;
  };
  std::vector<Placed> glyphs;
  glyphs.reserve(text.size());
  int x = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool inked = false;
  for (char16_t c : text) {
    const Impl::Glyph* known = nullptr;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      if (auto found = impl_->glyphs.find(c); found != impl_->glyphs.end()) known = &found->second;
    }
    if (known == nullptr) {
      Impl::Glyph made{Trimmed(RenderShaped(std::u16string_view(&c, 1))), CharWidth(c)};
      std::lock_guard<std::mutex> lock(impl_->mutex);
      known = &impl_->glyphs.emplace(c, std::move(made)).first->second;
    }
    const CoverageMask& glyph = known->mask;
    // Inkless characters such as the space still advance the pen but do not widen the box.
    if (glyph.width > 0 && glyph.height > 0) {
      const int l = x + glyph.left, t = glyph.top, r = l + glyph.width, b = t + glyph.height;
      left = inked ? std::min(left, l) : l;
      top = inked ? std::min(top, t) : t;
      right = inked ? std::max(right, r) : r;
      bottom = inked ? std::max(bottom, b) : b;
      inked = true;
    }
    glyphs.push_back(Placed{&glyph, x});
    x += known->advance;
  }
  // Only where the characters' advances add up to the text's: else the shaped text.
  if (!inked || x != TextWidth(text)) return CoverageMask{};
  CoverageMask mask;
  mask.left = left;
  mask.top = top;
  mask.width = right - left;
  mask.height = bottom - top;
  mask.alpha.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
  for (const Placed& placed : glyphs) {
    const CoverageMask& g = *placed.glyph;
    for (int y = 0; y < g.height; ++y) {
      const std::uint8_t* from = &g.alpha[std::size_t(y) * std::size_t(g.width)];
      std::uint8_t* to = &mask.alpha[std::size_t(g.top + y - top) * std::size_t(mask.width) +
                                     std::size_t(placed.x + g.left - left)];
      for (int i = 0; i < g.width; ++i) {
        const int a = from[i];
        if (a == 0) continue;
        const int d = to[i];
        // Overlapping coverage combines as a + d − a·d/255, rounded: two pixels of 128 give 128 +
        // 128 − 64 = 192.
        to[i] = std::uint8_t(d == 0 ? a : a + d - (a * d + 127) / 255);
      }
    }
  }
  return mask;
}

CoverageMask HostFont::RenderShaped(std::u16string_view text) const {
  CoverageMask mask;
  if (text.empty()) return mask;
  // The canvas must cover both the advance and the bounding box of the shaped text.
  const int advance = TextWidth(text);
  const QString s(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
  const QFontMetrics& m = impl_->metrics;
  const QRect box = m.boundingRect(s);
  // Each side gets 2 pixels of margin, and the right side also gets a quarter of the maximum
  // character width, at least 1. Example: advance 30, box right edge 29, maxWidth 12 gives left
  // −2, right 35, a 37-pixel-wide image.
  const int left = std::min(0, box.left()) - 2;
  const int right = std::max(advance, box.right() + 1) + 2 + std::max(m.maxWidth() / 4, 1);
  const int top = std::min(-m.ascent(), box.top()) - 2;
  const int bottom = std::max(m.descent(), box.bottom() + 1) + 2;
  QImage image(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  {
    QPainter painter(&image);
    painter.setFont(impl_->font);
    painter.setPen(QColor(0, 0, 0));
    // Drawing the baseline origin at (−left, −top) makes mask.left and mask.top relative to the
    // baseline start, as Render promises.
    painter.drawText(QPointF(-left, -top), s);
  }
  mask.left = left;
  mask.top = top;
  mask.width = image.width();
  mask.height = image.height();
  mask.alpha.resize(std::size_t(mask.width) * std::size_t(mask.height));
  for (int y = 0; y < mask.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Only the alpha channel is kept; the pen colour does not matter.
    for (int x = 0; x < mask.width; ++x) mask.alpha[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = std::uint8_t(qAlpha(row[x]));
  }
  return mask;
}

// Creates the application first, then resolves through the same cached lookup the HostFont
// constructor uses.
std::string HostFamilyForMacFont(const std::string& macName) {
  EnsureApplication();
  return ResolveFamily(macName).toStdString();
}

}  // namespace host
