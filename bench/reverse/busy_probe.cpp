// A busy applet for the reverse-debugging benchmark: every 10 ms of phone time a timer runs some
// 25,000 guest instructions of arithmetic, and a key hook counts the keys.
#include "applet.h"

TIMERID timer;
volatile int result, keys;

extern "C" __attribute__((noinline)) int churn(int rounds) {
  int sum = 0;
  for (int i = 0; i < rounds; i++) sum = sum * 31 + i;
  return sum;
}

// The one timer, re-armed: a fresh one each tick would leave the fired ones in the phone's timer
// table, which grows with each (and every saved state with it) until it is full.
extern "C" void onTick(TIMERID*, LPARAM) {
  result = churn(5000);
  TimerRestart(&timer, 10, onTick, 0);
}

extern "C" int CountKey(int, int, int) {
  keys = keys + 1;
  return 0;
}

int main() {
  SetKeyHook(CountKey, 1);
  timer = TimerStart(10, onTick, 0);
  return 0;
}
