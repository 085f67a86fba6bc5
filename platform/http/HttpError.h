// Cancelling and ending every transfer; the error the HTTP client and the URL downloader raise.
#pragma once

#include "Failures.h"

// Cancels every transfer that runs in the program (for example when it quits); each waiting call
// returns soon after with a Cancelled error.
void CancelAllTransfers();
// The program ends: cancels every running transfer, as CancelAllTransfers does, and refuses every
// later one (it fails at once with a Cancelled error, without a request) for the rest of the run.
void EndAllTransfers();
// True once EndAllTransfers has been called.
bool TransfersEnded();
