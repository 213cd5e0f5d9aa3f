"""Stand-in courier server: the peer the Orvik client talks to in tests and in the demo."""
