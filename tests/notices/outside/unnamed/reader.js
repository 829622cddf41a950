stands for a script no notice names
