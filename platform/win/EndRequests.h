// The desktop's request that a program end, in its Linux form: SIGTERM (as the session, a service manager or
// `kill` send it), SIGHUP (its terminal went) and SIGINT. The Windows form is the end-session message, which a
// program answers by closing its windows the way its own exit command does; here the program looks for the
// request from its main loop and does the same.
#pragma once

// From now on an end request is only noted. A second one while the first is still unanswered ends the process
// as the signal would have, so a program that cannot end by itself can still be stopped.
void WatchEndRequests();
// Whether an end request came since WatchEndRequests.
bool EndRequested();
