// A 2D drawing context that writes SVG: the subset of CanvasRenderingContext2D the charts draw
// with (rectangles, paths of lines, text, their styles, save and restore), so that the live
// chart's one drawing code gives its picture as SVG too. No DOM here.

const escape = (text) => String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
const num = (v) => Number(v.toFixed(2));

export class SvgContext {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.parts = [];
    this.stack = [];
    this.fillStyle = '#000';
    this.strokeStyle = '#000';
    this.lineWidth = 1;
    this.font = '10px sans-serif';
    this.textAlign = 'start';
    this.textBaseline = 'alphabetic';
    this.globalAlpha = 1;
    this.path = [];
    this.dash = [];
  }

  // Dashes, as on a canvas (an empty list: a solid line).
  setLineDash(dash) {
    this.dash = [...dash];
  }

  dashes() {
    return this.dash.length ? ` stroke-dasharray="${this.dash.map(num).join(' ')}"` : '';
  }

  save() {
    this.stack.push({fillStyle: this.fillStyle, strokeStyle: this.strokeStyle, lineWidth: this.lineWidth,
                     font: this.font, textAlign: this.textAlign, textBaseline: this.textBaseline,
                     globalAlpha: this.globalAlpha, dash: this.dash});
  }

  restore() {
    Object.assign(this, this.stack.pop() ?? {});
  }

  opacity() {
    return this.globalAlpha < 1 ? ` opacity="${num(this.globalAlpha)}"` : '';
  }

  fillRect(x, y, w, h) {
    this.parts.push(`<rect x="${num(x)}" y="${num(y)}" width="${num(w)}" height="${num(h)}" ` +
                    `fill="${escape(this.fillStyle)}"${this.opacity()}/>`);
  }

  strokeRect(x, y, w, h) {
    this.parts.push(`<rect x="${num(x)}" y="${num(y)}" width="${num(w)}" height="${num(h)}" fill="none" ` +
                    `stroke="${escape(this.strokeStyle)}" stroke-width="${num(this.lineWidth)}"${this.opacity()}/>`);
  }

  beginPath() {
    this.path = [];
  }

  moveTo(x, y) {
    this.path.push(`M${num(x)} ${num(y)}`);
  }

  lineTo(x, y) {
    this.path.push(`L${num(x)} ${num(y)}`);
  }

  closePath() {
    this.path.push('Z');
  }

  stroke() {
    if (this.path.length === 0) return;
    this.parts.push(`<path d="${this.path.join('')}" fill="none" stroke="${escape(this.strokeStyle)}" ` +
                    `stroke-width="${num(this.lineWidth)}" stroke-linejoin="round"${this.dashes()}${this.opacity()}/>`);
  }

  fill() {
    if (this.path.length === 0) return;
    this.parts.push(`<path d="${this.path.join('')}" fill="${escape(this.fillStyle)}"${this.opacity()}/>`);
  }

  fontSize() {
    return Number(this.font.match(/([\d.]+)px/)?.[1] ?? 10);
  }

  // About the width of a sans-serif text: an SVG is measured only where it is shown.
  measureText(text) {
    return {width: String(text).length * this.fontSize() * 0.55};
  }

  fillText(text, x, y) {
    const anchor = {center: 'middle', right: 'end', end: 'end'}[this.textAlign] ?? 'start';
    const baseline = {middle: 'central', top: 'hanging', hanging: 'hanging'}[this.textBaseline] ?? 'auto';
    this.parts.push(`<text x="${num(x)}" y="${num(y)}" font-size="${num(this.fontSize())}" ` +
                    `font-family="system-ui, sans-serif" text-anchor="${anchor}" dominant-baseline="${baseline}" ` +
                    `fill="${escape(this.fillStyle)}"${this.opacity()}>${escape(text)}</text>`);
  }

  // The picture drawn, as an SVG file's text; `title` its title.
  toString(title = '') {
    return `<svg xmlns="http://www.w3.org/2000/svg" width="${this.width}" height="${this.height}" ` +
           `viewBox="0 0 ${this.width} ${this.height}">` + (title ? `<title>${escape(title)}</title>` : '') +
           this.parts.join('') + '</svg>\n';
  }
}
