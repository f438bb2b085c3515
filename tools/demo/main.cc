/*
 * Runs whichever weak demo stages are linked; a failed one makes the exit code 1.
 */
#include "demo.h"

int main() {
  bool ok = true;
  if (DemoBootVideo) ok = DemoBootVideo() && ok;
  if (DemoRunOpenGL) ok = DemoRunOpenGL() && ok;
  if (DemoShutdownVideo) DemoShutdownVideo();
  DEMO_SAY(ok ? "demo: done" : "demo: FAILED");
  return ok ? 0 : 1;
}
