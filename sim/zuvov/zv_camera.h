// The simulated camera behind the acquisition-manager substitute: its description and the one
// function that produces its frames.
#pragma once

#include <cstdint>

struct zv_camera_t {
    int32_t width;     // native frame size, pixels
    int32_t height;
    int32_t bits;      // bits per pixel (1 or 2 bytes on output)
    double rate;       // frames per second
    double pixel_um;   // pixel pitch
};

// The camera of the running world. JOIN POINT: once the world lands this takes the camera of the
// scenario and gives false when no world runs (InitDeviceMgr then refuses with code 22). Until then
// it describes a 640 x 480, 8-bit, 30 Hz camera and always answers.
bool zv_world_camera(zv_camera_t *camera);

// Renders native frame number n (counted on the frame clock from the acquisition start) into out,
// width x height values below 2^bits, row after row. JOIN POINT: the only frame source of the
// substitute; it is to call the world's renderer with the PZT position of frame n's exposure. Until
// then it draws a deterministic fringe pattern whose phase steps a quarter fringe per frame.
void zv_render_frame(const zv_camera_t *camera, int64_t n, uint16_t *out);
