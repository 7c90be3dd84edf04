// The phone picker: the named phone profiles serve offers; choosing one restarts the phone as
// that profile, after asking. The display size, the skin and the zoom follow from the new
// phone's hello.
import { chooseProfile } from './api.js';

let picker = null;

export function showProfiles(hello, onChosen) {
  if (!picker) {
    picker = document.getElementById('profile');
    picker.addEventListener('change', async () => {
      const name = picker.value;
      const chosen = [...picker.options].find((o) => o.value === name);
      if (!window.confirm(`Restart the phone as "${name}" (${chosen.title})? This session, its recorded scenario and the trace are discarded.`)) {
        picker.value = picker.dataset.current;
        return;
      }
      try {
        await chooseProfile(name);
        onChosen(`✓ a fresh ${name} phone`, true);
      } catch (error) {
        picker.value = picker.dataset.current;
        onChosen(error.message, false);
      }
    });
  }
  picker.replaceChildren(...hello.profiles.map((p) => {
    const option = new Option(`${p.name} (${p.width}×${p.height})`, p.name);
    option.title = p.about;
    return option;
  }));
  picker.value = hello.profile;
  picker.dataset.current = hello.profile;
}
