#!/bin/sh
# The sample network's "new launcher": what an update from tessary-devnet
# installs. It only says what it is.
echo "tessary sample network update: this stands in for a new launcher build"
