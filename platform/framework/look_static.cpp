// Statics: text (wrapped inside the static unless its style keeps one
// line), rectangles and frames, etched lines, and pictures.
#include "platform/framework/looks.h"
#include "platform/framework/static_image.h"

namespace framework::detail {

namespace {

// Static kinds compared with style & SS_TYPEMASK; each of these draws without any text.
constexpr DWORD kBlackRect = 0x4, kGrayRect = 0x5, kWhiteRect = 0x6;
constexpr DWORD kBlackFrame = 0x7, kGrayFrame = 0x8, kWhiteFrame = 0x9;
constexpr DWORD kSimple = 0xB, kLeftNoWordWrap = 0xC, kOwnerDraw = 0xD;
constexpr DWORD kEtchedHorz = 0x10, kEtchedVert = 0x11, kEtchedFrame = 0x12;
constexpr DWORD kNoPrefix = 0x80, kSunken = 0x1000;

}  // namespace

void drawStatic(Raster& r, HWND h, const RECT& box, Look& look) {
    DWORD style = styleOf(h);
    // The type bits pick one kind; every kind handled in the switch returns, and only the others
    // fall through to the text drawing below.
    DWORD kind = style & SS_TYPEMASK;
    switch (kind) {
    case SS_ICON:
    case SS_BITMAP:
        // A picture is laid on the parent's brush colour only when the parent gave one.
        if (look.fill) r.fill(box, look.background);
        drawStaticImage(r, h, box);
        return;
    case kBlackRect: r.fill(box, kText); return;
    case kGrayRect: r.fill(box, kShadow); return;
    case kWhiteRect: r.fill(box, kHighlight); return;
    case kBlackFrame: r.frame(box, kText); return;
    case kGrayFrame: r.frame(box, kShadow); return;
    case kWhiteFrame: r.frame(box, kHighlight); return;
    case kEtchedHorz:
        r.fill({box.left, box.top, box.right, box.top + 1}, kShadow);
        r.fill({box.left, box.top + 1, box.right, box.top + 2}, kHighlight);
        return;
    case kEtchedVert:
        r.fill({box.left, box.top, box.left + 1, box.bottom}, kShadow);
        r.fill({box.left + 1, box.top, box.left + 2, box.bottom}, kHighlight);
        return;
    case kEtchedFrame:
        // Order matters: the second and third frames are shifted by one pixel and overdraw parts
        // of the earlier ones.
        r.frame(box, kShadow);
        r.frame({box.left + 1, box.top + 1, box.right, box.bottom}, kHighlight);
        r.frame({box.left, box.top, box.right - 1, box.bottom - 1}, kShadow);
        return;
    case kOwnerDraw: return;
    default: break;
    }
    if (look.fill) r.fill(box, look.background);
    RECT place = box;
    // A sunken static takes its one-pixel edge back from the text's place on every side.
    if (style & kSunken) {
        r.edge(box, false);
        place = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    }
    // Centred and right-aligned kinds wrap; the simple and left-no-wrap kinds keep one line; the
    // rest wrap from the left. SS_RIGHT, for one, gives DT_RIGHT | DT_WORDBREAK.
    UINT format = kind == SS_CENTER ? DT_CENTER | DT_WORDBREAK : kind == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                  : kind == kSimple || kind == kLeftNoWordWrap ? DT_SINGLELINE : DT_WORDBREAK;
    // Centring the image keeps only the horizontal alignment and forces one vertically centred
    // line: SS_CENTER gives DT_CENTER | DT_SINGLELINE | DT_VCENTER, without the wrap.
    if (style & SS_CENTERIMAGE) format = (format & (DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER;
    if (style & kNoPrefix) format |= DT_NOPREFIX;
    label(r, place, windowText(h), look, look.textInk(), format);
}

}  // namespace framework::detail
