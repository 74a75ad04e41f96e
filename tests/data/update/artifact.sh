#!/bin/sh
# A release artifact of the test fixture, signed by the minisign CLI.
echo "tessary fixture artifact"
