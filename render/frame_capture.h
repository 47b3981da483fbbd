// What leaves the window as files: screenshots (the Screenshot key) and the
// frames of "--record-video". Both read the frame being drawn, before the
// buffer swap, because the back buffer is undefined after it.
#pragma once

// Asks for a screenshot of the next frame drawn.
void request_screenshot();
// At the end of a frame's scene and display, before the menus: the asked-for
// screenshot ("screenshot%03d.png" in the home folder, with a message) and,
// when recording, one video frame. A file that cannot be written gives a
// message; the game goes on.
void capture_frame(int width, int height, bool record_video);
// Closes the video file (shutdown).
void close_video();
// The name the video frames go to, "" before the first frame.
const char *video_file_name();
// Waits for the frame to be drawn ("--glfinish").
void finish_gl();
