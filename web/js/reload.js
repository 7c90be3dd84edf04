// A module image rebuilt under serve: say what became of the module that ran from it.
export function describeReload(reload) {
  if (reload.refused) return { text: `${reload.image} refused: ${reload.refused}; the running ${reload.module} goes on`, ok: false };
  if (reload.failed) return { text: `${reload.module} stopped, but the new ${reload.image} did not start: ${reload.failed}`, ok: false };
  const left = reload.leaks.length ? `; it left behind: ${reload.leaks.join(', ')}` : '';
  return { text: `✓ ${reload.module} reloaded from the new ${reload.image}${left}`, ok: reload.leaks.length === 0 };
}
