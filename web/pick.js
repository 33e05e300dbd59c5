// Picking an individual on the screen: the pixel of one of the kinds' colours nearest a click,
// within a radius (a few screen pixels for a mouse, a finger's width for a touch), so that a
// click need not hit the one pixel an individual is. No DOM here.

// The screen pixels (indices into the palette, `width` a row) of `colours` within `radius` of
// (x, y), nearest first; ties in reading order.
export function pixelsNear(pixels, width, height, x, y, radius, colours) {
  const out = [];
  const r = Math.floor(radius);
  for (let dy = -r; dy <= r; dy++) {
    const py = y + dy;
    if (py < 0 || py >= height) continue;
    for (let dx = -r; dx <= r; dx++) {
      const px = x + dx, d = dx * dx + dy * dy;
      if (px < 0 || px >= width || d > radius * radius) continue;
      if (colours.has(pixels[py * width + px])) out.push({x: px, y: py, d});
    }
  }
  return out.sort((a, b) => a.d - b.d || a.y - b.y || a.x - b.x).map(({x, y}) => ({x, y}));
}

// The radius a click searches, in screen pixels: 4 for a mouse or a pen; for a touch, half a
// finger's width (about 9 mm, 17 CSS pixels) at the size the screen is shown (`shownWidth` CSS
// pixels for `width` screen pixels), and never less than 4.
export const kMouseRadius = 4;
const kFingerCss = 17;
export function pickRadius(pointerType, width, shownWidth) {
  if (pointerType !== 'touch' || !(shownWidth > 0)) return kMouseRadius;
  return Math.max(kMouseRadius, Math.ceil(kFingerCss * width / shownWidth));
}
