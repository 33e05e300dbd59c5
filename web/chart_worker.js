// The live chart's own thread: it draws on the canvas the page handed over to it, so that
// drawing and showing the chart take nothing from the thread the programs run on. Messages:
// {canvas} once; {draw: d} (chart_draw.js), of which only the latest is drawn; {read: id},
// answered with {read: id, width, height, data}, the pixels as drawn (for the tests).
import {drawChart} from './chart_draw.js';

let canvas = null, wanted = null, scheduled = false;

function drawLatest() {
  scheduled = false;
  if (!canvas || !wanted) return;
  const d = wanted;
  wanted = null;
  if (canvas.width !== d.w || canvas.height !== d.h) {
    canvas.width = d.w;
    canvas.height = d.h;
  }
  drawChart(canvas.getContext('2d'), d);
}

self.onmessage = (e) => {
  const m = e.data;
  if (m.canvas) canvas = m.canvas;
  if (m.draw) {
    wanted = m.draw;
    if (!scheduled) {
      scheduled = true;
      // Drawn at the display's rate: several messages between two frames make one picture.
      (self.requestAnimationFrame ?? ((f) => setTimeout(f, 0)))(drawLatest);
    }
  }
  if (m.read !== undefined) {
    drawLatest();
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    self.postMessage({read: m.read, width: image.width, height: image.height, data: image.data},
                     [image.data.buffer]);
  }
};
