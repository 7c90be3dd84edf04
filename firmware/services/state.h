// Phone state services: clock and formats, battery, sound profile, texts by name, screen lock.
#pragma once

namespace fw {
class Phone;
void registerStateServices(Phone& phone);
}  // namespace fw
