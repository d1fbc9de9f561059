// The demo site's only script: the live board's animation and its full-screen button, and a
// beacon that tells the server log the page has loaded (scripts/demo.sh waits for it).
"use strict";

const board = document.getElementById("board");
if (board) {
  const context = board.getContext("2d");
  const COLOURS = ["#2f4bff", "#12b886", "#f59f00", "#e64980", "#7950f2"];

  const draw = (time) => {
    const ratio = window.devicePixelRatio || 1;
    const width = board.clientWidth;
    const height = board.clientHeight;
    if (board.width !== Math.round(width * ratio) || board.height !== Math.round(height * ratio)) {
      board.width = Math.round(width * ratio);
      board.height = Math.round(height * ratio);
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.fillStyle = "#10153a";
    context.fillRect(0, 0, width, height);

    // Faint grid.
    context.strokeStyle = "rgba(255, 255, 255, 0.07)";
    context.lineWidth = 1;
    for (let y = height / 5; y < height; y += height / 5) {
      context.beginPath();
      context.moveTo(0, y);
      context.lineTo(width, y);
      context.stroke();
    }

    // Bars that breathe.
    const bars = 14;
    const gap = width / bars;
    for (let i = 0; i < bars; i++) {
      const level = 0.35 + 0.3 * Math.sin(time / 700 + i * 0.6) + 0.15 * Math.sin(time / 290 + i);
      const bar = Math.max(0.03, level) * height * 0.8;
      context.fillStyle = COLOURS[i % COLOURS.length];
      context.globalAlpha = 0.85;
      context.fillRect(i * gap + gap * 0.2, height - bar, gap * 0.6, bar);
    }
    context.globalAlpha = 1;

    // A line that travels across them.
    context.strokeStyle = "#ffffff";
    context.lineWidth = 2.5;
    context.beginPath();
    for (let x = 0; x <= width; x += 6) {
      const y = height * (0.45 + 0.18 * Math.sin(x / 70 + time / 500));
      if (x === 0) context.moveTo(x, y);
      else context.lineTo(x, y);
    }
    context.stroke();

    context.fillStyle = "rgba(255, 255, 255, 0.85)";
    context.font = "600 14px system-ui, sans-serif";
    context.fillText("Throughput, live", 16, 26);
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);

  document.getElementById("full-screen").addEventListener("click", () => {
    document.getElementById("board-frame").requestFullscreen();
  });
}

window.addEventListener("load", () => {
  fetch("/log?event=loaded&page=" + encodeURIComponent(location.pathname)).catch(() => {});
});
