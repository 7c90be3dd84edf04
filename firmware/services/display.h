// Drawing and GUI services: DrawRect, DrawText, SetFont, repaint requests, draw methods, sizes.
#pragma once

namespace fw {
class Phone;
void registerDisplayServices(Phone& phone);
}  // namespace fw
