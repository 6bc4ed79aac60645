// The program: the entry point (main.cpp), the command line (options.h),
// the console dialogue that fills the chart data (dialogue.h), with the
// console it reads and writes (console.h) and a text as typed, cleaned
// and bounded (typed_text.h), or the CSV file of --data that fills them
// by the dialogue's rules instead (csv.h), and the files the charts are
// saved to (saver.h). The app shows the charts through the
// classic calls and decides what the run does: it opens the window before
// it asks (screens.h, so that nothing typed is lost to a window that
// cannot open), picks the terminal's picture kind and saves the frames
// as files (formats/); the dialogue may use the input's one signal table
// (input/) to hear a stop. It keeps titles and labels as the text code
// counts and normalises them. Nothing includes this header; it opens the
// folder.
// May use: charts graphics/graphics.* graphics/text graphics/formats
//   graphics/input graphics/screens
#pragma once
