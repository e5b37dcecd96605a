// One-time start-up of the instrument library.
#pragma once

// Clears the four system records (device handles closed), joins the hooks through which lower
// layers ask upper ones (board queries of the capability predicates, the camera shutter of the
// light back ends, the display overlay of the cursors, readiness probes of the device poller), starts the device event controller and builds the square-sum, sine/cosine and
// unit tables. A second call does nothing.
void lib_init();
